<?xml version="1.0" encoding="UTF-8"?>
<!-- Names and values are compared in lower case: translate() with these two
     alphabets, as entities because the patterns of keys may not use variables. -->
<!DOCTYPE xsl:stylesheet [
  <!ENTITY upper "'ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ'">
  <!ENTITY lower "'abcdefghijklmnopqrstuvwxyzäöü'">
]>
<!--
  HTML view of a return protocol of the data-receiving office. The protocol's
  structure is the office's; this sheet therefore reads any XML: first the
  errors and warnings it finds (elements named or marked as such), then the
  whole protocol as a nested list of its elements, attributes and texts.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <!-- Elements that stand for an error: by name, or by an attribute value.
       Keys, so that telling whether an element is one takes a look-up, not a
       pass over all of them (protocols may hold tens of thousands). -->
  <xsl:key name="error" use="generate-id()" match="*[
      contains(translate(local-name(), &upper;, &lower;), 'error')
      or contains(translate(local-name(), &upper;, &lower;), 'fehler')
      or @*[translate(., &upper;, &lower;) = 'error' or translate(., &upper;, &lower;) = 'fehler'
            or translate(., &upper;, &lower;) = 'fatal']]"/>
  <!-- Warnings likewise; an element that is also an error counts as an error. -->
  <xsl:key name="warning" use="generate-id()" match="*[
      contains(translate(local-name(), &upper;, &lower;), 'warning')
      or contains(translate(local-name(), &upper;, &lower;), 'warnung')
      or @*[translate(., &upper;, &lower;) = 'warning' or translate(., &upper;, &lower;) = 'warnung']]"/>

  <xsl:variable name="errors" select="//*[key('error', generate-id())]"/>
  <xsl:variable name="warnings" select="//*[key('warning', generate-id()) and not(key('error', generate-id()))]"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title>Rückprotokoll</title>
        <style type="text/css">
          body { font-family: Arial, Helvetica, sans-serif; font-size: 14px; color: #000; margin: 24px; }
          h1 { color: #002060; font-size: 22px; }
          h2 { color: #3F51B5; font-size: 18px; margin-top: 28px; }
          .summary span { display: inline-block; margin-right: 24px; padding: 6px 12px; border-radius: 4px; }
          .summary .errors { background: #fdecea; color: #b71c1c; }
          .summary .warnings { background: #fff8e1; color: #8d6e00; }
          .summary .none { background: #e8f5e9; color: #1b5e20; }
          table { border-collapse: collapse; width: 100%; margin-top: 8px; }
          th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: left; vertical-align: top; }
          th { background: #f0f4ff; }
          tr.error td { background: #fdecea; }
          tr.warning td { background: #fff8e1; }
          ul.tree, ul.tree ul { list-style: none; padding-left: 18px; margin: 0; }
          ul.tree { padding-left: 0; }
          .name { font-weight: bold; color: #002060; }
          .attr { color: #555; }
          .text { color: #000; }
          li.error > .name { color: #b71c1c; }
          li.warning > .name { color: #8d6e00; }
        </style>
      </head>
      <body>
        <h1>Rückprotokoll</h1>
        <p class="summary">
          <xsl:choose>
            <xsl:when test="count($errors) + count($warnings) = 0">
              <span class="none">Keine Fehler und keine Warnungen gefunden</span>
            </xsl:when>
            <xsl:otherwise>
              <span class="errors">Fehler: <xsl:value-of select="count($errors)"/></span>
              <span class="warnings">Warnungen: <xsl:value-of select="count($warnings)"/></span>
            </xsl:otherwise>
          </xsl:choose>
        </p>

        <xsl:if test="$errors">
          <h2>Fehler</h2>
          <xsl:call-template name="findings">
            <xsl:with-param name="items" select="$errors"/>
            <xsl:with-param name="kind" select="'error'"/>
          </xsl:call-template>
        </xsl:if>
        <xsl:if test="$warnings">
          <h2>Warnungen</h2>
          <xsl:call-template name="findings">
            <xsl:with-param name="items" select="$warnings"/>
            <xsl:with-param name="kind" select="'warning'"/>
          </xsl:call-template>
        </xsl:if>

        <h2>Vollständiges Protokoll</h2>
        <ul class="tree">
          <xsl:apply-templates select="*" mode="tree"/>
        </ul>
      </body>
    </html>
  </xsl:template>

  <!-- One table row per finding: where it stands, its attributes, its text. -->
  <xsl:template name="findings">
    <xsl:param name="items"/>
    <xsl:param name="kind"/>
    <table>
      <tr><th>Stelle</th><th>Angaben</th><th>Text</th></tr>
      <xsl:for-each select="$items">
        <tr class="{$kind}">
          <td>
            <xsl:for-each select="ancestor-or-self::*">
              <xsl:if test="position() &gt; 1"> / </xsl:if>
              <xsl:value-of select="local-name()"/>
            </xsl:for-each>
          </td>
          <td>
            <xsl:for-each select="@*">
              <xsl:if test="position() &gt; 1"><br/></xsl:if>
              <xsl:value-of select="local-name()"/> = <xsl:value-of select="."/>
            </xsl:for-each>
          </td>
          <td><xsl:value-of select="normalize-space(.)"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="*" mode="tree">
    <li>
      <xsl:choose>
        <xsl:when test="key('error', generate-id())">
          <xsl:attribute name="class">error</xsl:attribute>
        </xsl:when>
        <xsl:when test="key('warning', generate-id())">
          <xsl:attribute name="class">warning</xsl:attribute>
        </xsl:when>
      </xsl:choose>
      <span class="name"><xsl:value-of select="local-name()"/></span>
      <xsl:for-each select="@*">
        <xsl:text> </xsl:text>
        <span class="attr"><xsl:value-of select="local-name()"/>="<xsl:value-of select="."/>"</span>
      </xsl:for-each>
      <xsl:if test="normalize-space(text())">
        <xsl:text>: </xsl:text>
        <span class="text"><xsl:value-of select="normalize-space(text())"/></span>
      </xsl:if>
      <xsl:if test="*">
        <ul>
          <xsl:apply-templates select="*" mode="tree"/>
        </ul>
      </xsl:if>
    </li>
  </xsl:template>
</xsl:stylesheet>
