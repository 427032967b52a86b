// The template walk and its conditions: turns a parsed export template into
// the export document in place.
#include "datenexport.h"

#include <QDebug>
#include <QJSEngine>
#include <QRegularExpression>

namespace {

const QString definitionToBeReviewed = QStringLiteral("[definition to be reviewed]");
const QString invokePrefix = QStringLiteral("invokeFunction_");

// The case list as the walk reads it: a list of variant maps. Anything else
// (a failed call, an invalid value) counts as no case at all.
QList<QVariantMap> caseList(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QList<QVariantMap>>())
        return value.value<QList<QVariantMap>>();
    QList<QVariantMap> cases;
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return cases;
    for (const QVariant &entry : value.toList()) {
        if (entry.metaType() != QMetaType::fromType<QVariantMap>())
            return {};
        cases.append(entry.toMap());
    }
    return cases;
}

QList<QDomElement> descendantsNamed(const QDomElement &element, const QString &name)
{
    QList<QDomElement> found;
    const QDomNodeList nodes = element.elementsByTagName(name);
    found.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        found.append(nodes.at(i).toElement());
    return found;
}

bool hasCondition(const QDomElement &field)
{
    return field.hasAttribute("related_field") || field.hasAttribute("expression");
}

// Writes one list element per code in the field's place: the first replaces
// the field, each further one follows the previous one. No code: the field
// is removed.
void writeCodeList(QDomDocument &document, QDomElement field, QDomElement parent, const QString &name,
                   const QStringList &codes)
{
    if (codes.isEmpty()) {
        parent.removeChild(field);
        return;
    }
    QDomNode previous = field;
    for (int i = 0; i < codes.size(); ++i) {
        QDomElement element = document.createElement(name);
        element.setAttribute("V", codes.at(i));
        if (i == 0)
            parent.replaceChild(element, field);
        else
            parent.insertAfter(element, previous);
        previous = element;
    }
}

// Names that cannot stand for a value in a condition.
bool isKeyword(const QString &name)
{
    static const QSet<QString> keywords{
        "break",  "case",   "catch",  "class",      "const", "continue", "debugger", "default", "delete",
        "do",     "else",   "enum",   "export",     "extends", "finally", "for",     "function", "if",
        "import", "in",     "instanceof", "new",    "return", "super",   "switch",   "this",    "throw",
        "try",    "typeof", "var",    "void",       "while", "with"};
    return keywords.contains(name);
}

} // namespace

void DatenExport::removeComments(QDomNode node)
{
    QDomNode child = node.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (child.isComment())
            node.removeChild(child);
        else
            removeComments(child);
        child = next;
    }
}

void DatenExport::processTemplateElement(QDomDocument &document, QDomElement element, const QVariant &data)
{
    resolveCallKeyWords(element);
    if (element.tagName() == "cases" && element.hasAttribute("called_function")) {
        expandCases(document, element, data);
        return;
    }
    if (element.attribute("isline") == "yes") {
        flattenLine(element, data);
        return;
    }
    if (element.tagName() == "bogen") {
        applyBogen(document, element, data);
        return;
    }
    QDomNode child = element.firstChild();
    while (!child.isNull()) {
        if (!child.isElement()) {
            child = child.nextSibling();
            continue;
        }
        QDomElement childElement = child.toElement();
        if (childElement.tagName() == "field") {
            const QString outputName = childElement.attribute("output_name");
            if (outputName == "icdTARV" || outputName == "ENTLDIAG")
                child = expandDiagnosisField(document, childElement, element, outputName, data);
            else if (outputName == "EBM")
                child = expandEbmField(document, childElement, element, data);
            else
                child = replaceValueField(document, childElement, element, data);
        } else {
            const QDomNode next = child.nextSibling();
            processTemplateElement(document, childElement, data);
            child = next;
        }
    }
}

void DatenExport::resolveCallKeyWords(QDomElement element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i) {
        QDomAttr attribute = attributes.item(i).toAttr();
        const QString value = attribute.value();
        if (!value.startsWith("CallKeyWord_"))
            continue;
        const QStringList parts = value.split('_');
        if (parts.size() == 2)
            attribute.setValue(callFunctionByName(&service, parts.at(1)).toString());
    }
}

void DatenExport::expandCases(QDomDocument &document, QDomElement cases, const QVariant &data)
{
    const QList<QDomElement> caseElements = descendantsNamed(cases, "case");
    if (caseElements.isEmpty())
        return;
    const QString function = cases.attribute("called_function");
    cases.removeAttribute("called_function");
    exportCases = callFunctionByName(&service, function);
    const QList<QVariantMap> list = caseList(exportCases);
    service.nbrOfDocumentation = int(list.size());

    QDomElement caseTemplate = caseElements.first();
    QList<QDomElement> following;
    for (QDomElement next = caseTemplate.nextSiblingElement(); !next.isNull(); next = next.nextSiblingElement())
        following.append(next);

    QDomNode parent = caseTemplate.parentNode();
    for (const QVariantMap &exportCase : list) {
        QDomElement clone = caseTemplate.cloneNode(true).toElement();
        processTemplateElement(document, clone, QVariant(exportCase));
        parent.insertBefore(clone, caseTemplate);
    }
    parent.removeChild(caseTemplate);

    for (const QDomElement &element : following)
        processTemplateElement(document, element, data);
}

void DatenExport::flattenLine(QDomElement element, const QVariant &data)
{
    for (const QDomElement &field : descendantsNamed(element, "field")) {
        QString value;
        const QString function = field.attribute("called_function");
        if (field.hasAttribute("static_value"))
            value = field.attribute("static_value");
        else if (field.hasAttribute("depend_on_case"))
            value = function.isEmpty() ? definitionToBeReviewed
                                       : callFunctionByName(&service, function, data).toString();
        else if (!function.isEmpty())
            value = callFunctionByName(&service, function).toString();
        else
            value = service.GetTableFieldValue(field.attribute("table"), field.attribute("db_field"));
        element.setAttribute(field.attribute("output_name"), value);
    }
    element.removeAttribute("isline");
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
}

void DatenExport::applyBogen(QDomDocument &document, QDomElement bogen, const QVariant &data)
{
    if (bogen.hasAttribute("expression") && !evaluateExpression(bogen.attribute("expression"), data)) {
        bogen.parentNode().replaceChild(document.createElement("bogen"), bogen);
        return;
    }
    bogen.removeAttribute("expression");
    const QDomElement first = bogen.firstChildElement();
    if (!first.isNull())
        processTemplateElement(document, first, data);
}

QDomNode DatenExport::replaceValueField(QDomDocument &document, QDomElement field, QDomElement parent,
                                        const QVariant &data)
{
    const QDomNode next = field.nextSibling();
    const bool dependsOnCase = field.hasAttribute("depend_on_case");
    const QString function = field.attribute("called_function");
    const bool conditional = hasCondition(field);

    QString value;
    if (field.hasAttribute("static_value"))
        value = field.attribute("static_value");
    else if (dependsOnCase && !function.isEmpty())
        value = conditional ? getConditionalFunctionValue(field, data)
                            : callFunctionByName(&service, function, data).toString();
    else if (dependsOnCase)
        value = conditional ? getConditionalCaseValue(field, data)
                            : service.GetCaseValue(data, field.attribute("db_field")).toString();
    else if (!function.isEmpty())
        value = callFunctionByName(&service, function).toString();
    else
        value = service.GetTableFieldValue(field.attribute("table"), field.attribute("db_field"));

    QDomElement output = document.createElement(field.attribute("output_name"));
    // A conditional field without value is written without V: not exported.
    if (!conditional || !value.isEmpty())
        output.setAttribute("V", value);
    parent.replaceChild(output, field);
    return next;
}

QDomNode DatenExport::expandDiagnosisField(QDomDocument &document, QDomElement field, QDomElement parent,
                                           const QString &outputName, const QVariant &data)
{
    const QDomNode next = field.nextSibling();
    if (field.hasAttribute("expression") && !evaluateExpression(field.attribute("expression"), data)) {
        parent.replaceChild(document.createElement(outputName), field);
        return next;
    }
    QStringList codes;
    for (const QString &code : service.collectDiagnosisCodes(data))
        codes.append(code + "G");
    writeCodeList(document, field, parent, outputName, codes);
    return next;
}

QDomNode DatenExport::expandEbmField(QDomDocument &document, QDomElement field, QDomElement parent,
                                     const QVariant &data)
{
    const QDomNode next = field.nextSibling();
    if (field.hasAttribute("expression") && !evaluateExpression(field.attribute("expression"), data)) {
        parent.replaceChild(document.createElement("EBM"), field);
        return next;
    }
    const QVariantMap values = data.toMap();
    QStringList codes;
    const QString ausschluss = values.value("ausschluss").toString();
    if (!ausschluss.isEmpty())
        codes.append(ausschluss);
    for (const QString &part : values.value("verfahren").toString().split(',')) {
        if (codes.size() > 2)
            break;
        if (!codes.contains(part))
            codes.append(part);
    }
    writeCodeList(document, field, parent, "EBM", codes);
    return next;
}

QSet<QString> DatenExport::collectIdentifiers(const QString &expression, const QSet<QString> &reserved)
{
    static const QRegularExpression identifier("([a-zA-Z_][a-zA-Z0-9_]*)");
    QSet<QString> names;
    auto matches = identifier.globalMatch(expression);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (!reserved.contains(name))
            names.insert(name);
    }
    return names;
}

QString DatenExport::conditionValue(const QString &name, const QVariant &data)
{
    return name.startsWith(invokePrefix) ? callFunctionByName(&service, name.split('_').value(1), data).toString()
                                         : service.GetCaseValue(data, name).toString();
}

DatenExport::Condition DatenExport::compileCondition(const QString &expression)
{
    static const QSet<QString> reserved{"true", "false", "null", "undefined"};
    Condition condition;
    condition.names = collectIdentifiers(expression, reserved).values();
    QString script = expression;
    script.replace('\'', '"');
    condition.script = script;

    // A plain expression becomes a function of its names, called per case
    // with their values: parsed once per run rather than once per case. A
    // script of statements, or one read differently as a statement than as
    // an expression, is run as a whole each time instead.
    const QString start = script.trimmed();
    if (start.startsWith('{') || start.startsWith(QLatin1String("function")) || start.startsWith(QLatin1String("class")))
        return condition;
    QStringList parameters;
    for (const QString &name : std::as_const(condition.names)) {
        if (!isKeyword(name))
            parameters.append(name);
    }
    const QJSValue function = conditionEngine->evaluate(
        "(function(" + parameters.join(',') + ") { try { return [true, (" + script
        + "\n)]; } catch (e) { return [false, e]; } })");
    if (!function.isCallable())
        return condition;
    condition.parameters = parameters;
    condition.function = function;
    return condition;
}

bool DatenExport::evaluateExpression(const QString &expression, const QVariant &data)
{
    if (!conditionEngine)
        conditionEngine = std::make_unique<QJSEngine>();
    auto condition = conditions.constFind(expression);
    if (condition == conditions.constEnd())
        condition = conditions.insert(expression, compileCondition(expression));

    if (condition->function.isCallable()) {
        QJSValueList values;
        values.reserve(condition->parameters.size());
        for (const QString &name : condition->parameters)
            values.append(QJSValue(conditionValue(name, data)));
        const QJSValue result = condition->function.call(values);
        if (result.isError() || !result.property(0).toBool()) {
            qWarning() << "Error evaluation:" << (result.isError() ? result : result.property(1)).toString();
            return false;
        }
        return result.property(1).toBool();
    }

    QJSValue global = conditionEngine->globalObject();
    // Bind every name of the script, remembering what the global object
    // held before, so that nothing of this case reaches the next evaluation.
    struct Saved
    {
        QString name;
        bool existed;
        QJSValue value;
    };
    QList<Saved> saved;
    for (const QString &name : condition->names) {
        const QString value = conditionValue(name, data);
        saved.append({name, global.hasOwnProperty(name), global.property(name)});
        global.setProperty(name, QJSValue(value));
    }

    QStringList exceptionTrace;
    const QJSValue result = conditionEngine->evaluate(condition->script, QString(), 1, &exceptionTrace);
    bool holds = false;
    if (result.isError() || !exceptionTrace.isEmpty())
        qWarning() << "Error evaluation:" << result.toString();
    else
        holds = result.toBool();

    for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
        if (it->existed)
            global.setProperty(it->name, it->value);
        else
            global.deleteProperty(it->name);
    }
    return holds;
}

bool DatenExport::conditionHolds(const QDomElement &field, const QVariant &data)
{
    if (field.hasAttribute("expression"))
        return evaluateExpression(field.attribute("expression"), data);
    // An unanswered question (empty) counts as "no".
    const int related = service.GetCaseValue(data, field.attribute("related_field")).toString().toInt();
    const QString activateOn = field.attribute("activate_on").toUpper();
    if (activateOn == "TRUE")
        return related != 0;
    if (activateOn == "FALSE")
        return related == 0;
    return true;
}

QString DatenExport::getConditionalFunctionValue(const QDomElement &field, const QVariant &data)
{
    if (!conditionHolds(field, data))
        return QString();
    return callFunctionByName(&service, field.attribute("called_function"), data).toString();
}

QString DatenExport::getConditionalCaseValue(const QDomElement &field, const QVariant &data)
{
    if (!conditionHolds(field, data))
        return QString();
    return service.GetCaseValue(data, field.attribute("db_field")).toString();
}
