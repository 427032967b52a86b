// The template walk and its conditions: turns a parsed export template into
// the export document.
#include "datenexport.h"
#include "exporttemplate.h"

#include <QDebug>
#include <QJSEngine>
#include <QRegularExpression>

namespace {

using Kind = TemplatePart::Kind;

// flattenLine writes this text into the output for a case field of a line that names no function,
// so the gap shows in the exported document.
const QString definitionToBeReviewed = QStringLiteral("[definition to be reviewed]");
const QString valueAttribute = QStringLiteral("V");
// A condition name with this prefix is a function call instead of a case value:
// "invokeFunction_GetLand" calls GetLand with the case. conditionValue takes only the part between
// the first and the second underscore as the function name.
const QString invokePrefix = QStringLiteral("invokeFunction_");

// The case list as the walk reads it: a list of variant maps. Anything else
// (a failed call, an invalid value) counts as no case at all.
QList<QVariantMap> caseList(const QVariant &value)
{
    // A typed list passes through unchanged. The generic variant list is a different meta type and
    // has to be converted entry by entry below.
    if (value.metaType() == QMetaType::fromType<QList<QVariantMap>>())
        return value.value<QList<QVariantMap>>();
    QList<QVariantMap> cases;
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        return cases;
    for (const QVariant &entry : value.toList()) {
        // One entry that is not a map discards the whole list, including the cases already
        // collected, so a mixed list never gives a partial export.
        if (entry.metaType() != QMetaType::fromType<QVariantMap>())
            return {};
        cases.append(entry.toMap());
    }
    return cases;
}

QDomElement elementWith(QDomDocument &document, const TemplatePart &part)
{
    QDomElement element = document.createElement(part.name);
    // Only the name and the attributes are taken over. The caller adds the children, because their
    // content depends on the case.
    for (const auto &[name, value] : part.attributes)
        element.setAttribute(name, value);
    return element;
}

// One list element per code; no element without a code.
void writeCodeList(QDomDocument &document, QDomNode &parent, const QString &name, const QStringList &codes)
{
    // The elements keep the order of the codes. An empty list writes nothing, unlike an unmet
    // condition, for which the callers write one element without V.
    for (const QString &code : codes) {
        QDomElement element = document.createElement(name);
        element.setAttribute(valueAttribute, code);
        parent.appendChild(element);
    }
}

// Names that cannot stand for a value in a condition.
bool isKeyword(const QString &name)
{
    // These words would be syntax errors as parameter names, and one of them would keep the whole
    // condition from compiling to a function.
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
        // Fetched before the removal, because a removed child has no next sibling any more and the
        // loop would stop there.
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
    // The template is read once and the result built anew: the case part is
    // then written once per case without copying and searching it each time.
    const TemplatePart part = readTemplate(element);
    QDomDocumentFragment walked = document.createDocumentFragment();
    // The parts are built in a fragment so that the element stays in place, as the source of
    // copied nodes, until the result is complete. Only the first node of the fragment then
    // replaces it, so the outermost part has to produce a single node.
    buildPart(document, walked, part, data);
    element.parentNode().replaceChild(walked.firstChild(), element);
}

void DatenExport::resolveCallKeyWords(QDomElement element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    // Counting by index is sound here because the loop changes values only and never adds or
    // removes an attribute.
    for (int i = 0; i < attributes.size(); ++i) {
        QDomAttr attribute = attributes.item(i).toAttr();
        const QString value = attribute.value();
        if (!value.startsWith("CallKeyWord_"))
            continue;
        // Exactly one underscore is expected: "CallKeyWord_GetDataTarget" splits into two parts
        // and becomes the result of GetDataTarget. With a further underscore there are three parts
        // and the value stays as written. The call passes no case data.
        const QStringList parts = value.split('_');
        if (parts.size() == 2)
            attribute.setValue(callFunctionByName(&service, parts.at(1)).toString());
    }
}

void DatenExport::buildPart(QDomDocument &document, QDomNode &parent, const TemplatePart &part, const QVariant &data)
{
    switch (part.kind) {
    case Kind::Copy:
        // The deep clone is needed because appendChild would move the node out of the template,
        // and the next case would find nothing to copy.
        parent.appendChild(part.node.cloneNode(true));
        return;
    case Kind::Frame: {
        // Unlike an Element part, a frame keeps its attributes exactly as read; no CallKeyWord_
        // value is resolved here.
        QDomNode element = parent.appendChild(elementWith(document, part));
        buildChildren(document, element, part, data);
        return;
    }
    case Kind::Element: {
        QDomElement element = elementWith(document, part);
        resolveCallKeyWords(element);
        QDomNode added = parent.appendChild(element);
        buildChildren(document, added, part, data);
        return;
    }
    case Kind::Cases:
        expandCases(document, parent, part, data);
        return;
    case Kind::CaseTemplate:
        // The single child is written once for each case that expandCases has put in place, with
        // that case as data instead of the data passed in. Without cases nothing is written.
        for (const QVariantMap &exportCase : casesBeingWritten)
            buildPart(document, parent, part.children.front(), QVariant(exportCase));
        return;
    case Kind::Line:
        flattenLine(document, parent, part, data);
        return;
    case Kind::Bogen:
        applyBogen(document, parent, part, data);
        return;
    case Kind::Field:
        replaceValueField(document, parent, part.fields.front(), data);
        return;
    case Kind::Diagnoses:
        expandDiagnosisField(document, parent, part.fields.front(), data);
        return;
    case Kind::Ebm:
        expandEbmField(document, parent, part.fields.front(), data);
        return;
    }
}

void DatenExport::buildChildren(QDomDocument &document, QDomNode &parent, const TemplatePart &part,
                                const QVariant &data)
{
    for (const TemplatePart &child : part.children)
        buildPart(document, parent, child, data);
}

void DatenExport::expandCases(QDomDocument &document, QDomNode &parent, const TemplatePart &cases,
                              const QVariant &data)
{
    QDomElement element = elementWith(document, cases);
    resolveCallKeyWords(element);
    QDomNode added = parent.appendChild(element);
    // Without a case template this is an ordinary element: no case list is fetched, and a
    // called_function attribute stays in the output.
    if (!cases.hasCaseTemplate) {
        buildChildren(document, added, cases, data);
        return;
    }
    // Read after resolveCallKeyWords, so the function name may itself come from a keyword. The
    // element is already in the tree, but QDom handles share their node, so removing the attribute
    // here also removes it from the output.
    const QString function = element.attribute("called_function");
    element.removeAttribute("called_function");
    exportCases = callFunctionByName(&service, function);
    QList<QVariantMap> list = caseList(exportCases);
    // Set before the children are walked, so that functions called from within them can already
    // read the number of cases. A failed call returns a text, which caseList turns into an empty
    // list, giving 0.
    service.nbrOfDocumentation = int(list.size());

    // A case template may hold cases of its own.
    std::swap(list, casesBeingWritten);
    buildChildren(document, added, cases, data);
    // Puts the outer list back. An enclosing case template is still looping over it, so every path
    // that swaps a list in must swap it out again.
    std::swap(list, casesBeingWritten);
}

void DatenExport::flattenLine(QDomDocument &document, QDomNode &parent, const TemplatePart &line,
                              const QVariant &data)
{
    QDomElement element = elementWith(document, line);
    resolveCallKeyWords(element);
    for (const TemplateField &field : line.fields) {
        QString value;
        // The order of these checks is the precedence: a static value wins over a case function,
        // then comes a function without case data, and the table lookup is last.
        if (field.hasStaticValue)
            value = field.staticValue;
        else if (field.dependsOnCase)
            value = field.function.isEmpty() ? definitionToBeReviewed
                                             : callFunctionByName(&service, field.function, data).toString();
        else if (!field.function.isEmpty())
            value = callFunctionByName(&service, field.function).toString();
        else
            value = service.GetTableFieldValue(field.table, field.dbField);
        // All fields become attributes of one element, so of two fields with the same output name
        // the later one wins.
        element.setAttribute(field.outputName, value);
    }
    // A marker for the template only; it must not reach the export.
    element.removeAttribute("isline");
    parent.appendChild(element);
}

void DatenExport::applyBogen(QDomDocument &document, QDomNode &parent, const TemplatePart &bogen,
                             const QVariant &data)
{
    QDomElement element = elementWith(document, bogen);
    resolveCallKeyWords(element);
    // An unmet expression leaves a bare "bogen" element, without attributes or children, in place
    // of the whole part. Nothing below it is evaluated, so its functions are not called for this
    // case.
    if (element.hasAttribute("expression") && !evaluateExpression(element.attribute("expression"), data)) {
        parent.appendChild(document.createElement("bogen"));
        return;
    }
    element.removeAttribute("expression");
    QDomNode added = parent.appendChild(element);
    buildChildren(document, added, bogen, data);
}

void DatenExport::replaceValueField(QDomDocument &document, QDomNode &parent, const TemplateField &field,
                                    const QVariant &data)
{
    QString value;
    // A condition is tested only for fields that depend on the case, and before the value is
    // fetched, so an unmet one calls no function. Static, plain function and table values are
    // taken without a test.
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

    QDomElement output = document.createElement(field.outputName);
    // A conditional field without value is written without V: not exported.
    if (!field.conditional || !value.isEmpty())
        output.setAttribute(valueAttribute, value);
    parent.appendChild(output);
}

void DatenExport::expandDiagnosisField(QDomDocument &document, QDomNode &parent, const TemplateField &field,
                                       const QVariant &data)
{
    // An unmet expression writes one element without V, while a met one with no diagnosis codes
    // writes no element at all.
    if (field.hasExpression && !evaluateExpression(field.expression, data)) {
        parent.appendChild(document.createElement(field.outputName));
        return;
    }
    QStringList codes;
    // Each code gets the suffix "G", so "F32.1" is written as "F32.1G". The codes arrive without
    // duplicates or empty entries from collectDiagnosisCodes.
    for (const QString &code : service.collectDiagnosisCodes(data))
        codes.append(code + "G");
    writeCodeList(document, parent, field.outputName, codes);
}

void DatenExport::expandEbmField(QDomDocument &document, QDomNode &parent, const TemplateField &field,
                                 const QVariant &data)
{
    if (field.hasExpression && !evaluateExpression(field.expression, data)) {
        parent.appendChild(document.createElement("EBM"));
        return;
    }
    const QVariantMap values = data.toMap();
    QStringList codes;
    const QString ausschluss = values.value("ausschluss").toString();
    if (!ausschluss.isEmpty())
        codes.append(ausschluss);
    for (const QString &part : values.value("verfahren").toString().split(',')) {
        // At most three codes are written, with ausschluss taking the first place if it is filled.
        // With ausschluss "A" and verfahren "B,A,C,D" the list grows to A, B, skips the second A,
        // takes C and stops before D.
        if (codes.size() > 2)
            break;
        if (!codes.contains(part))
            codes.append(part);
    }
    writeCodeList(document, parent, "EBM", codes);
}

QSet<QString> DatenExport::collectIdentifiers(const QString &expression, const QSet<QString> &reserved)
{
    // This matches words, not syntax: words inside string literals and property names are
    // collected too. They merely become additional bound names, each looked up like a case value.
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
    // Either way the value reaches the script as text. A bare name therefore holds for any
    // non-empty value, even "0", and two names compared with < are compared as text, where "10"
    // comes before "9".
    return name.startsWith(invokePrefix) ? callFunctionByName(&service, name.split('_').value(1), data).toString()
                                         : service.GetCaseValue(data, name).toString();
}

DatenExport::Condition DatenExport::compileCondition(const QString &expression)
{
    static const QSet<QString> reserved{"true", "false", "null", "undefined"};
    Condition condition;
    // The set has no fixed order, so it is turned into a list once. The parameters and the values
    // passed later both follow that list.
    condition.names = collectIdentifiers(expression, reserved).values();
    QString script = expression;
    script.replace('\'', '"');
    // Stored before the early returns below, because evaluateExpression runs this script whenever
    // no function was compiled.
    condition.script = script;

    // A plain expression becomes a function of its names, called per case
    // with their values: parsed once per run rather than once per case. A
    // script of statements, or one read differently as a statement than as
    // an expression, is run as a whole each time instead.
    const QString start = script.trimmed();
    // A leading brace, for example, opens a block in a statement but an object literal inside
    // parentheses, so wrapping would change the result.
    if (start.startsWith('{') || start.startsWith(QLatin1String("function")) || start.startsWith(QLatin1String("class")))
        return condition;
    QStringList parameters;
    for (const QString &name : std::as_const(condition.names)) {
        if (!isKeyword(name))
            parameters.append(name);
    }
    // The function returns a pair, [true, value] or [false, error], so that an error thrown by the
    // expression can be told from its value. The line break before the closing bracket ends a
    // trailing // comment, which would otherwise swallow the rest of the wrapper.
    const QJSValue function = conditionEngine->evaluate(
        "(function(" + parameters.join(',') + ") { try { return [true, (" + script
        + "\n)]; } catch (e) { return [false, e]; } })");
    // Several statements do not parse inside the parentheses, so evaluate gives an error instead
    // of a function and the condition keeps to its script.
    if (!function.isCallable())
        return condition;
    condition.parameters = parameters;
    condition.function = function;
    return condition;
}

bool DatenExport::evaluateExpression(const QString &expression, const QVariant &data)
{
    // The compiled functions in the conditions cache belong to this engine, so replacing it means
    // emptying the cache as well.
    if (!conditionEngine)
        conditionEngine = std::make_unique<QJSEngine>();
    // Conditions without a compiled function are cached too, so a failed compilation is not
    // repeated for each case.
    auto condition = conditions.constFind(expression);
    if (condition == conditions.constEnd())
        condition = conditions.insert(expression, compileCondition(expression));

    if (condition->function.isCallable()) {
        QJSValueList values;
        values.reserve(condition->parameters.size());
        for (const QString &name : condition->parameters)
            values.append(QJSValue(conditionValue(name, data)));
        const QJSValue result = condition->function.call(values);
        // The first test catches a failure of the call itself, the second an error caught inside
        // the wrapper. Both count as an unmet condition, so the field or bogen is left out and the
        // walk goes on.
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
        // The old state has to be read before the assignment below overwrites it.
        saved.append({name, global.hasOwnProperty(name), global.property(name)});
        global.setProperty(name, QJSValue(value));
    }

    QStringList exceptionTrace;
    const QJSValue result = conditionEngine->evaluate(condition->script, QString(), 1, &exceptionTrace);
    bool holds = false;
    // The trace also reveals a thrown value that is not an Error object, such as a plain string,
    // which isError alone would miss.
    if (result.isError() || !exceptionTrace.isEmpty())
        qWarning() << "Error evaluation:" << result.toString();
    else
        holds = result.toBool();

    for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
        // A name that did not exist before is deleted rather than set to undefined, because it
        // would otherwise count as existing from then on.
        if (it->existed)
            global.setProperty(it->name, it->value);
        else
            global.deleteProperty(it->name);
    }
    return holds;
}

bool DatenExport::conditionHolds(const TemplateField &field, const QVariant &data)
{
    // An expression takes precedence; relatedField and activateOn are then not looked at.
    if (field.hasExpression)
        return evaluateExpression(field.expression, data);
    // An unanswered question (empty) counts as "no".
    const int related = service.GetCaseValue(data, field.relatedField).toString().toInt();
    // Text that is not a number also converts to 0. An answer of "2" meets TRUE and fails FALSE,
    // and an empty one does the reverse. With any other activateOn the condition holds.
    if (field.activateOn == QLatin1String("TRUE"))
        return related != 0;
    if (field.activateOn == QLatin1String("FALSE"))
        return related == 0;
    return true;
}

QString DatenExport::getConditionalFunctionValue(const QDomElement &element, const QVariant &data)
{
    // Reads the field straight from a template element instead of a parsed part. The condition is
    // tested whether or not the field is marked conditional, and an unmet one gives an empty text
    // without calling the function.
    const TemplateField field(element);
    if (!conditionHolds(field, data))
        return QString();
    return callFunctionByName(&service, field.function, data).toString();
}

QString DatenExport::getConditionalCaseValue(const QDomElement &element, const QVariant &data)
{
    // The counterpart for fields that name a case column: the same test, but the value comes from
    // the case data under dbField.
    const TemplateField field(element);
    if (!conditionHolds(field, data))
        return QString();
    return service.GetCaseValue(data, field.dbField).toString();
}
