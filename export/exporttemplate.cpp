/*
 * Reads template XML into a tree of TemplatePart, which the walk can then use without searching
 * the DOM. readTemplate() picks an element's kind from its name and attributes and calls itself
 * for child elements. A cases element goes through readCasesChildren(), which finds the way down
 * to the case template and calls back into readTemplate() from there. The checks run in a fixed
 * order, so an element that fits two kinds gets the earlier one.
 */
#include "exporttemplate.h"

#include <QDomNamedNodeMap>
#include <QDomNodeList>

namespace {

using Kind = TemplatePart::Kind;

QList<QPair<QString, QString>> attributesOf(const QDomElement &element)
{
    QList<QPair<QString, QString>> attributes;
    const QDomNamedNodeMap map = element.attributes();
    attributes.reserve(map.size());
    for (int i = 0; i < map.size(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes.append({attribute.name(), attribute.value()});
    }
    return attributes;
}

TemplatePart copyOf(const QDomNode &node)
{
    TemplatePart part;
    part.kind = Kind::Copy;
    // QDomNode is a handle: the part refers to the template's own node, so a later change to that
    // node shows here too.
    part.node = node;
    return part;
}

TemplatePart fieldOf(const QDomElement &field)
{
    TemplatePart part;
    part.fields.emplace_back(field);
    const QString &outputName = part.fields.front().outputName;
    // The comparison is case-sensitive: EBM gives Ebm, while ebm would give a plain Field.
    part.kind = outputName == QLatin1String("icdTARV") || outputName == QLatin1String("ENTLDIAG") ? Kind::Diagnoses
                : outputName == QLatin1String("EBM")                                              ? Kind::Ebm
                                                                                                   : Kind::Field;
    return part;
}

bool isAncestorOf(const QDomNode &node, const QDomNode &descendant)
{
    for (QDomNode up = descendant.parentNode(); !up.isNull(); up = up.parentNode()) {
        // For QDomNode, == asks whether both are the same node, not whether their content is
        // equal.
        if (up == node)
            return true;
    }
    return false;
}

// Whether the part gives only elements made by the walk.
bool onlyMadeElements(const TemplatePart &part)
{
    // One such part at any depth is enough: a comment inside a nested element is read as Copy and
    // makes the whole case template false.
    if (part.kind == Kind::Copy || part.kind == Kind::Frame || part.kind == Kind::Cases
        || part.kind == Kind::CaseTemplate)
        return false;
    for (const TemplatePart &child : part.children) {
        if (!onlyMadeElements(child))
            return false;
    }
    return true;
}

// Comments and processing instructions count as well as text; the element itself does not, being
// an element.
bool hasTextBeside(const QDomElement &element)
{
    for (QDomNode sibling = element.parentNode().firstChild(); !sibling.isNull(); sibling = sibling.nextSibling()) {
        if (!sibling.isElement())
            return true;
    }
    return false;
}

// The children of an element of cases. Only the case template and the
// elements after it are walked; the elements on the way down to it are kept
// as they are, and so is everything else.
void readCasesChildren(TemplatePart &part, const QDomElement &element, const QDomElement &caseTemplate)
{
    // Holds for this level only. With cases holding group and z, and group holding x, case and y:
    // group becomes a Frame, x a Copy, case the CaseTemplate, and y is walked. Back in the outer
    // call the flag is still false, so z is copied.
    bool afterTemplate = false;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child == caseTemplate) {
            TemplatePart place;
            place.kind = Kind::CaseTemplate;
            place.children.push_back(readTemplate(caseTemplate));
            place.writtenAsText = onlyMadeElements(place.children.front()) && !hasTextBeside(caseTemplate);
            part.children.push_back(std::move(place));
            afterTemplate = true;
        } else if (afterTemplate && child.isElement()) {
            part.children.push_back(readTemplate(child.toElement()));
        } else if (child.isElement() && isAncestorOf(child, caseTemplate)) {
            TemplatePart frame;
            frame.kind = Kind::Frame;
            frame.name = child.toElement().tagName();
            frame.attributes = attributesOf(child.toElement());
            readCasesChildren(frame, child.toElement(), caseTemplate);
            part.children.push_back(std::move(frame));
        } else {
            part.children.push_back(copyOf(child));
        }
    }
}

} // namespace

// The has flags keep a missing attribute apart from an empty one: static_value="" sets
// hasStaticValue and leaves staticValue empty.
TemplateField::TemplateField(const QDomElement &field)
    : outputName(field.attribute("output_name")), hasStaticValue(field.hasAttribute("static_value")),
      staticValue(field.attribute("static_value")), dependsOnCase(field.hasAttribute("depend_on_case")),
      function(field.attribute("called_function")), table(field.attribute("table")),
      dbField(field.attribute("db_field")),
      conditional(field.hasAttribute("related_field") || field.hasAttribute("expression")),
      hasExpression(field.hasAttribute("expression")), expression(field.attribute("expression")),
      relatedField(field.attribute("related_field")), activateOn(field.attribute("activate_on").toUpper())
{
}

TemplatePart readTemplate(const QDomElement &element)
{
    TemplatePart part;
    part.name = element.tagName();
    part.attributes = attributesOf(element);

    // Without called_function, a cases element falls through to the checks below.
    if (part.name == QLatin1String("cases") && element.hasAttribute("called_function")) {
        part.kind = Kind::Cases;
        // Searches all levels in document order, so the first case found is the template, however
        // deep it lies. A second case after it under the same parent is walked like an ordinary
        // element.
        const QDomNodeList cases = element.elementsByTagName("case");
        part.hasCaseTemplate = !cases.isEmpty();
        if (part.hasCaseTemplate) {
            readCasesChildren(part, element, cases.at(0).toElement());
        } else {
            for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
                part.children.push_back(copyOf(child));
        }
        return part;
    }
    if (element.attribute("isline") == QLatin1String("yes")) {
        part.kind = Kind::Line;
        // Fields are taken from any depth below the line; its other content is not recorded.
        const QDomNodeList fields = element.elementsByTagName("field");
        for (int i = 0; i < fields.size(); ++i)
            part.fields.emplace_back(fields.at(i).toElement());
        return part;
    }
    if (part.name == QLatin1String("bogen")) {
        // Only its first element is walked.
        part.kind = Kind::Bogen;
        // Null when there is no child element; no child equals it then, and all are copied.
        const QDomElement first = element.firstChildElement();
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            part.children.push_back(child == first ? readTemplate(first) : copyOf(child));
        return part;
    }

    part.kind = Kind::Element;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            part.children.push_back(copyOf(child));
        else if (child.toElement().tagName() == QLatin1String("field"))
            part.children.push_back(fieldOf(child.toElement()));
        else
            part.children.push_back(readTemplate(child.toElement()));
    }
    return part;
}
