/*
 * Turns a template into export output in two stages: the element is read into a tree of
 * TemplatePart, then buildPart chooses by each part's kind and writes through an ExportOutput,
 * recursing through buildChildren. The data passed down is the current case; walkTemplate starts
 * with none. expandCases fetches the cases and parks them in casesBeingWritten, where the case
 * template part picks them up and is written once per case. Field values come from fixed text,
 * service functions, case values or table fields. Conditions are JavaScript, prepared once per
 * expression text and then evaluated with the values of each case.
 */
#include "templatewalker.h"

#include "datenexportservice.h"
#include "exportoutput.h"
#include "exporttemplate.h"

#include <QDebug>
#include <QJSEngine>
#include <QRegularExpression>

namespace {

using Kind = TemplatePart::Kind;

// Written by flattenLine for a case field that names no function, so the gap is visible in the
// output.
const QString definitionToBeReviewed = QStringLiteral("[definition to be reviewed]");
const QString valueAttribute = QStringLiteral("V");
const QString invokePrefix = QStringLiteral("invokeFunction_");

// The case list as the walk reads it: a list of variant maps. Anything else
// (a failed call, an invalid value) counts as no case at all.
QList<QVariantMap> caseList(const QVariant &value)
{
    // The typed list is taken as it is; the other accepted form, a QVariantList, is checked entry
    // by entry.
    if (value.metaType() == QMetaType::fromType<QList<QVariantMap>>())
        return value.value<QList<QVariantMap>>();
    QList<QVariantMap> cases;
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return cases;
    for (const QVariant &entry : value.toList()) {
        // One entry of another type rejects the whole list: two maps followed by a string give no
        // case, not two.
        if (entry.metaType() != QMetaType::fromType<QVariantMap>())
            return {};
        cases.append(entry.toMap());
    }
    return cases;
}

// The attributes with the name set to the value: in its place when the
// name is there, else added after the others.
void putAttribute(ExportAttributes &attributes, const QString &name, const QString &value)
{
    for (auto &attribute : attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes.append({name, value});
}

// The attributes without the one of that name.
ExportAttributes without(ExportAttributes attributes, const QString &name)
{
    attributes.removeIf([&](const auto &attribute) { return attribute.first == name; });
    return attributes;
}

// Points into the given list, so the result holds only while that list lives unchanged. Null tells
// a missing attribute from one with an empty value.
const QString *attributeValue(const ExportAttributes &attributes, const QString &name)
{
    for (const auto &attribute : attributes) {
        if (attribute.first == name)
            return &attribute.second;
    }
    return nullptr;
}

// One list element per code; no element without a code.
void writeCodeList(ExportOutput &output, const QString &name, const QStringList &codes)
{
    for (const QString &code : codes) {
        output.start(name, {{valueAttribute, code}});
        output.end();
    }
}

// Names that cannot stand for a value in a condition.
bool isKeyword(const QString &name)
{
    // collectIdentifiers also finds keywords, such as typeof in "typeof x". As a parameter name
    // one would make the compiled function a syntax error.
    static const QSet<QString> keywords{
        "break",  "case",   "catch",  "class",      "const", "continue", "debugger", "default", "delete",
        "do",     "else",   "enum",   "export",     "extends", "finally", "for",     "function", "if",
        "import", "in",     "instanceof", "new",    "return", "super",   "switch",   "this",    "throw",
        "try",    "typeof", "var",    "void",       "while", "with"};
    return keywords.contains(name);
}

} // namespace

TemplateWalker::TemplateWalker(DatenExportService &service) : service(service) {}

TemplateWalker::~TemplateWalker() = default;

void TemplateWalker::removeComments(QDomNode node)
{
    QDomNode child = node.firstChild();
    while (!child.isNull()) {
        // Fetched before the removal, because a removed node no longer has a next sibling.
        const QDomNode next = child.nextSibling();
        if (child.isComment())
            node.removeChild(child);
        else
            removeComments(child);
        child = next;
    }
}

void TemplateWalker::processTemplateElement(QDomDocument &document, QDomElement element, const QVariant &data)
{
    // The template is read once and the result built anew: the case part is
    // then written once per case without copying and searching it each time.
    const TemplatePart part = readTemplate(element);
    QDomDocumentFragment walked = document.createDocumentFragment();
    DocumentOutput output(document, walked, false);
    buildPart(output, part, data);
    // Swapped in only after the walk, since copied parts still refer to nodes of the template.
    element.parentNode().replaceChild(walked.firstChild(), element);
}

QByteArray TemplateWalker::walkTemplate(QDomDocument &document)
{
    const QDomElement root = document.documentElement();
    const TemplatePart part = readTemplate(root);
    QDomDocumentFragment walked = document.createDocumentFragment();
    // The cases go straight into the file's text rather than into the
    // document, which would have to hold, save and free them.
    DocumentOutput output(document, walked, true);
    buildPart(output, part, QVariant());
    // The result takes the root's place before the content is asked for, so the document by then
    // holds everything but the cases.
    document.replaceChild(walked.firstChild(), root);
    return output.fileContent();
}

ExportAttributes TemplateWalker::resolveCallKeyWords(ExportAttributes attributes)
{
    for (auto &[name, value] : attributes) {
        if (!value.startsWith("CallKeyWord_"))
            continue;
        // Exactly two pieces are replaced: "CallKeyWord_abc" becomes the result of abc, called
        // without a case. A value with a further underscore gives three pieces and stays as it is.
        const QStringList parts = value.split('_');
        if (parts.size() == 2)
            value = callFunctionByName(&service, parts.at(1)).toString();
    }
    return attributes;
}

void TemplateWalker::buildPart(ExportOutput &output, const TemplatePart &part, const QVariant &data)
{
    switch (part.kind) {
    case Kind::Copy:
        output.copy(part.node);
        return;
    case Kind::Frame:
        // A frame's attributes go out as they stand; those of an element pass through
        // resolveCallKeyWords first.
        output.start(part.name, part.attributes);
        buildChildren(output, part, data);
        output.end();
        return;
    case Kind::Element:
        output.start(part.name, resolveCallKeyWords(part.attributes));
        buildChildren(output, part, data);
        output.end();
        return;
    case Kind::Cases:
        expandCases(output, part, data);
        return;
    case Kind::CaseTemplate: {
        // Without cases the template leaves nothing in the output, and no place for cases is
        // requested.
        if (casesBeingWritten.isEmpty())
            return;
        ExportOutput &cases = output.placeForCases(part);
        // The first child is the pattern repeated per case, so this part must have one. A nested
        // expandCases swaps the member during this loop; that exchanges only the lists' storage,
        // so the iterators stay valid, and the same storage is back before the next turn.
        for (const QVariantMap &exportCase : std::as_const(casesBeingWritten))
            buildPart(cases, part.children.front(), QVariant(exportCase));
        return;
    }
    case Kind::Line:
        flattenLine(output, part, data);
        return;
    case Kind::Bogen:
        applyBogen(output, part, data);
        return;
    case Kind::Field:
        replaceValueField(output, part.fields.front(), data);
        return;
    case Kind::Diagnoses:
        expandDiagnosisField(output, part.fields.front(), data);
        return;
    case Kind::Ebm:
        expandEbmField(output, part.fields.front(), data);
        return;
    }
}

void TemplateWalker::buildChildren(ExportOutput &output, const TemplatePart &part, const QVariant &data)
{
    for (const TemplatePart &child : part.children)
        buildPart(output, child, data);
}

void TemplateWalker::expandCases(ExportOutput &output, const TemplatePart &cases, const QVariant &data)
{
    const ExportAttributes attributes = resolveCallKeyWords(cases.attributes);
    // With no case template below, this is an ordinary element: called_function is not called and
    // stays among the attributes.
    if (!cases.hasCaseTemplate) {
        output.start(cases.name, attributes);
        buildChildren(output, cases, data);
        output.end();
        return;
    }
    const QString *function = attributeValue(attributes, "called_function");
    // A missing attribute leads to a call with an empty name; a result that is no list of maps
    // becomes an empty list.
    QList<QVariantMap> list = caseList(callFunctionByName(&service, function ? *function : QString()));
    // Set before the children are written, so functions called from them run with the new count.
    // The attribute functions resolved above still ran with the earlier one.
    service.nbrOfDocumentation = int(list.size());

    output.start(cases.name, without(attributes, "called_function"));
    // A case template may hold cases of its own.
    std::swap(list, casesBeingWritten);
    buildChildren(output, cases, data);
    // Gives the outer expansion its own cases back, or the empty list at the top level, so that
    // its loop and later parts do not see the inner ones.
    std::swap(list, casesBeingWritten);
    output.end();
}

// Collapses the fields of a line into attributes of one childless element. A field overwrites an
// attribute of the same name, and of two fields with one name the later wins: A="1" followed by a
// field A giving 2 is written as A="2".
void TemplateWalker::flattenLine(ExportOutput &output, const TemplatePart &line, const QVariant &data)
{
    ExportAttributes attributes = resolveCallKeyWords(line.attributes);
    for (const TemplateField &field : line.fields) {
        QString value;
        // The sources are tried in this order, and the first that fits decides. Unlike in
        // replaceValueField, the fields' conditions are not consulted, and a case field without a
        // function gets the marker text instead of its case value.
        if (field.hasStaticValue)
            value = field.staticValue;
        else if (field.dependsOnCase)
            value = field.function.isEmpty() ? definitionToBeReviewed
                                             : callFunctionByName(&service, field.function, data).toString();
        else if (!field.function.isEmpty())
            value = callFunctionByName(&service, field.function).toString();
        else
            value = service.GetTableFieldValue(field.table, field.dbField);
        putAttribute(attributes, field.outputName, value);
    }
    output.start(line.name, without(attributes, "isline"));
    output.end();
}

void TemplateWalker::applyBogen(ExportOutput &output, const TemplatePart &bogen, const QVariant &data)
{
    const ExportAttributes attributes = resolveCallKeyWords(bogen.attributes);
    const QString *expression = attributeValue(attributes, "expression");
    // Without an expression the part is written in full. One that is false or fails to evaluate
    // leaves an empty bogen element without attributes or children.
    if (expression && !evaluateExpression(*expression, data)) {
        output.start("bogen", {});
        output.end();
        return;
    }
    output.start(bogen.name, without(attributes, "expression"));
    buildChildren(output, bogen, data);
    output.end();
}

void TemplateWalker::replaceValueField(ExportOutput &output, const TemplateField &field, const QVariant &data)
{
    QString value;
    // The condition is consulted only for case-dependent fields without static text. A conditional
    // field filled from static text or a table is therefore written whatever its condition says,
    // and loses V only when the value is empty. An unconditional field keeps V even then, as V="".
    if (field.hasStaticValue)
        value = field.staticValue;
    else if (field.dependsOnCase && !field.function.isEmpty())
        value = !field.conditional || conditionHolds(field, data)
                    ? callFunctionByName(&service, field.function, data).toString()
                    : QString();
    else if (field.dependsOnCase)
        value = !field.conditional || conditionHolds(field, data)
                    ? service.GetCaseValue(data, field.dbField).toString()
                    : QString();
    else if (!field.function.isEmpty())
        value = callFunctionByName(&service, field.function).toString();
    else
        value = service.GetTableFieldValue(field.table, field.dbField);

    // A conditional field without value is written without V: not exported.
    if (!field.conditional || !value.isEmpty())
        output.start(field.outputName, {{valueAttribute, value}});
    else
        output.start(field.outputName, {});
    output.end();
}

void TemplateWalker::expandDiagnosisField(ExportOutput &output, const TemplateField &field, const QVariant &data)
{
    // A condition that does not hold still writes one empty element, whereas one that holds
    // without any codes found writes none.
    if (field.hasExpression && !evaluateExpression(field.expression, data)) {
        output.start(field.outputName, {});
        output.end();
        return;
    }
    QStringList codes;
    // A code A01 goes out as A01G. Repeated codes are kept, unlike in expandEbmField.
    for (const QString &code : service.collectDiagnosisCodes(data))
        codes.append(code + "G");
    writeCodeList(output, field.outputName, codes);
}

void TemplateWalker::expandEbmField(ExportOutput &output, const TemplateField &field, const QVariant &data)
{
    if (field.hasExpression && !evaluateExpression(field.expression, data)) {
        output.start("EBM", {});
        output.end();
        return;
    }
    const QVariantMap values = data.toMap();
    QStringList codes;
    // Goes in first, so it has its place before the codes of verfahren compete for the rest.
    const QString ausschluss = values.value("ausschluss").toString();
    if (!ausschluss.isEmpty())
        codes.append(ausschluss);
    // At most three different codes result. With ausschluss 1 and verfahren "2,1,3,4", 2 is added,
    // the repeated 1 is skipped, 3 takes the third place, and the loop ends before 4.
    for (const QString &code : values.value("verfahren").toString().split(',')) {
        if (codes.size() > 2)
            break;
        if (!codes.contains(code))
            codes.append(code);
    }
    writeCodeList(output, "EBM", codes);
}

QSet<QString> TemplateWalker::collectIdentifiers(const QString &expression, const QSet<QString> &reserved)
{
    // The match is purely textual: words inside string literals and after a dot count as names
    // too, so "a == 'yes'" gives both a and yes.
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

QString TemplateWalker::conditionValue(const QString &name, const QVariant &data)
{
    // Both branches give text, so a script sees strings: x == 1 converts "1" to a number, but a
    // bare x holding "0" counts as true, because only the empty string is false.
    return name.startsWith(invokePrefix) ? callFunctionByName(&service, name.split('_').value(1), data).toString()
                                         : service.GetCaseValue(data, name).toString();
}

TemplateWalker::Condition TemplateWalker::compileCondition(const QString &expression)
{
    static const QSet<QString> reserved{"true", "false", "null", "undefined"};
    Condition condition;
    // The set's order is arbitrary but is fixed here once, and the parameters are derived from
    // this list.
    condition.names = collectIdentifiers(expression, reserved).values();
    QString script = expression;
    script.replace('\'', '"');
    condition.script = script;

    // A plain expression becomes a function of its names, called per case
    // with their values: parsed once per run rather than once per case. A
    // script of statements, or one read differently as a statement than as
    // an expression, is run as a whole each time instead.
    const QString start = script.trimmed();
    // Read as a statement, "{a: 0}" is a block that yields 0 and so is false; inside the
    // parentheses below it would be an object and so true.
    if (start.startsWith('{') || start.startsWith(QLatin1String("function")) || start.startsWith(QLatin1String("class")))
        return condition;
    QStringList parameters;
    for (const QString &name : std::as_const(condition.names)) {
        if (!isKeyword(name))
            parameters.append(name);
    }
    // The function returns a pair, [true, result] or [false, exception], which keeps a thrown
    // error apart from a condition that is merely false. The line break before the closing
    // parenthesis stops a trailing // comment in the script from swallowing it.
    const QJSValue function = conditionEngine->evaluate(
        "(function(" + parameters.join(',') + ") { try { return [true, (" + script
        + "\n)]; } catch (e) { return [false, e]; } })");
    // A script of statements such as "var x = 1; x" is a syntax error inside the parentheses and
    // gives an error object. The function then stays unset, which sends evaluateExpression to its
    // fallback.
    if (!function.isCallable())
        return condition;
    condition.parameters = parameters;
    condition.function = function;
    return condition;
}

bool TemplateWalker::evaluateExpression(const QString &expression, const QVariant &data)
{
    // Has to exist before compileCondition, which uses it unchecked; a walk without conditions
    // never creates one.
    if (!conditionEngine)
        conditionEngine = std::make_unique<QJSEngine>();
    auto condition = conditions.constFind(expression);
    // The key is the expression as written in the template. No case value enters the prepared
    // condition, so one entry serves every case.
    if (condition == conditions.constEnd())
        condition = conditions.insert(expression, compileCondition(expression));

    if (condition->function.isCallable()) {
        QJSValueList values;
        values.reserve(condition->parameters.size());
        // Arguments are matched by position, so this must follow the parameters and not the names,
        // from which keywords have not been dropped.
        for (const QString &name : condition->parameters)
            values.append(QJSValue(conditionValue(name, data)));
        const QJSValue result = condition->function.call(values);
        // Either the call itself failed or the function caught an exception and put it second in
        // the pair. Both are logged and count as a condition that does not hold.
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
        // Presence is kept apart from the value, because a missing property also reads as
        // undefined: the first must be deleted afterwards, the second set again.
        saved.append({name, global.hasOwnProperty(name), global.property(name)});
        global.setProperty(name, QJSValue(value));
    }

    QStringList exceptionTrace;
    const QJSValue result = conditionEngine->evaluate(condition->script, QString(), 1, &exceptionTrace);
    bool holds = false;
    // A script may throw something other than an Error object, as in throw "x"; isError misses
    // that, but the stack trace is then not empty.
    if (result.isError() || !exceptionTrace.isEmpty())
        qWarning() << "Error evaluation:" << result.toString();
    else
        holds = result.toBool();

    // Reached after a failed script as well, so its bindings do not outlive it either.
    for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
        if (it->existed)
            global.setProperty(it->name, it->value);
        else
            global.deleteProperty(it->name);
    }
    return holds;
}

bool TemplateWalker::conditionHolds(const TemplateField &field, const QVariant &data)
{
    // An expression takes the place of the related field, which is then not read at all.
    if (field.hasExpression)
        return evaluateExpression(field.expression, data);
    // An unanswered question (empty) counts as "no".
    const int related = service.GetCaseValue(data, field.relatedField).toString().toInt();
    // Text that is no number also converts to 0. An answer "2" thus satisfies TRUE and not FALSE,
    // while an empty one does the opposite.
    if (field.activateOn == QLatin1String("TRUE"))
        return related != 0;
    if (field.activateOn == QLatin1String("FALSE"))
        return related == 0;
    // Any other activateOn, an empty one included, sets no restriction.
    return true;
}

// Works on a single element and reads its field anew on each call, where the walk uses fields read
// beforehand. An empty result may mean either that the condition failed or that the function gave
// nothing.
QString TemplateWalker::getConditionalFunctionValue(const QDomElement &element, const QVariant &data)
{
    const TemplateField field(element);
    if (!conditionHolds(field, data))
        return QString();
    return callFunctionByName(&service, field.function, data).toString();
}

QString TemplateWalker::getConditionalCaseValue(const QDomElement &element, const QVariant &data)
{
    const TemplateField field(element);
    if (!conditionHolds(field, data))
        return QString();
    // Takes the case's own value; a function named by the field is ignored here.
    return service.GetCaseValue(data, field.dbField).toString();
}
