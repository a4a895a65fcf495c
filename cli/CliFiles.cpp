/*
 * Turns failures to load or save parameter files and bus plans into ECliError, with an English
 * message and the bad-usage exit code. Both loads go through one helper that catches
 * json::EFileError and adds that nothing was sent; the save has its own catch. The message comes
 * from FileErrorText, which hands system failures to FileFailureText and describes refused values
 * through AllowedText. No state is kept between calls.
 */
#include "cli/CliFiles.h"

#include "cli/CliOptions.h"
#include "platform/NumberText.h"

namespace cli {

namespace busplan = operations::busplan;
namespace json = operations::json;
namespace paramfile = operations::paramfile;

namespace {

// The reason in English: "No space left on device".
QString EnglishReason(const platform::TFileFailure& failure)
{
    // systemText is used only for Other or a value outside the list, so the named reasons read the
    // same on every platform. When it is empty the result is "unknown error", so the message does
    // not end in a bare colon.
    switch (failure.reason) {
    case platform::TFileReason::NoSpace:
        return QStringLiteral("No space left on device");
    case platform::TFileReason::Quota:
        return QStringLiteral("Disk quota exceeded");
    case platform::TFileReason::TooLarge:
        return QStringLiteral("File too large");
    case platform::TFileReason::Denied:
        return QStringLiteral("Permission denied");
    case platform::TFileReason::ReadOnly:
        return QStringLiteral("Read-only file system");
    case platform::TFileReason::NotFound:
        return QStringLiteral("No such file or directory");
    case platform::TFileReason::IsFolder:
        return QStringLiteral("Is a directory");
    case platform::TFileReason::InputOutput:
        return QStringLiteral("Input/output error");
    case platform::TFileReason::Other:
        break;
    }
    return failure.systemText.isEmpty() ? QStringLiteral("unknown error") : failure.systemText;
}

constexpr QChar kPoint = u'.';

// Calls load(path) and passes its result through, whatever its type. Use it only before the first
// byte goes to the sensor, since the text it adds says that nothing was sent. Only EFileError
// becomes ECliError; other exceptions pass unchanged.
template <typename TLoad>
auto LoadBeforeSending(const QString& path, TLoad load)
{
    try {
        return load(path);
    } catch (const json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error()) + QStringLiteral("; nothing was sent"));
    }
}

QString AllowedText(const json::TAllowed& allowed)
{
    using K = json::TAllowed::TKind;
    switch (allowed.kind) {
    case K::Object:
        return QStringLiteral("an object");
    case K::Text:
        return QStringLiteral("a text");
    case K::Time:
        return QStringLiteral("an ISO 8601 time such as \"2024-05-01T10:20:30Z\"");
    case K::Number:
        return QStringLiteral("a number");
    case K::Positive:
        return QStringLiteral("a number above 0");
    case K::Hex:
        return QStringLiteral("two hexadecimal digits, \"00\" to \"FF\"");
    // Built in pieces: limits, unit, step. Minimum 0, maximum 100, decimals 0 and milliseconds set
    // give "0 to 100 ms, a whole number"; non-zero decimals end the text with " in steps of 0.1"
    // instead.
    case K::Range: {
        QString text = QStringLiteral("%1 to %2")
                           .arg(platform::FloatToStrFixed(allowed.minimum, 10, allowed.decimals, kPoint),
                                platform::FloatToStrFixed(allowed.maximum, 10, allowed.decimals, kPoint));
        if (allowed.milliseconds)
            text += QStringLiteral(" ms");
        text += allowed.decimals ? QStringLiteral(" in steps of 0.1") : QStringLiteral(", a whole number");
        return text;
    }
    case K::Choice:
        return allowed.choices.size() == 1 ? allowed.choices[0]
                                           : QStringLiteral("one of ") + allowed.choices.join(QStringLiteral(", "));
    }
    return {};
}

}  // namespace

paramfile::TParameterFile LoadParameterFile(const QString& path)
{
    return LoadBeforeSending(path, [](const QString& file) { return paramfile::Load(file); });
}

busplan::TBusPlan LoadBusPlan(const QString& path)
{
    return LoadBeforeSending(path, [](const QString& file) { return busplan::Load(file); });
}

void SaveParameterFile(const QString& path, const paramfile::TParameterFile& file)
{
    // Has its own catch instead of LoadBeforeSending, as a save can follow traffic with the sensor
    // and its message must not claim that nothing was sent.
    try {
        paramfile::Save(path, file);
    } catch (const json::EFileError& failure) {
        throw ECliError(kBadUsage, FileErrorText(failure.Error()));
    }
}

QString FileErrorText(const json::TFileError& error)
{
    using K = json::TFileErrorKind;
    const QString& path = error.path;
    const QString document = error.document == json::TDocument::BusPlan ? QStringLiteral("bus plan")
                             : error.document == json::TDocument::MonitorConfiguration
                                 ? QStringLiteral("monitor configuration")
                                 : QStringLiteral("parameter file");
    switch (error.kind) {
    // error.system must be set for this kind and the next, as both dereference it. Their messages
    // take the path from it, not from error.path.
    case K::Unreadable:
        return FileFailureText(QStringLiteral("cannot read"), *error.system);
    case K::Unwritable:
        return FileFailureText(QStringLiteral("cannot write"), *error.system);
    case K::TooLarge:
        return QStringLiteral("%1 is not a %2: larger than %3 bytes").arg(path, document).arg(json::kLargestFile);
    case K::NotJson:
        return QStringLiteral("%1 is not a %2: %3 at offset %4")
            .arg(path, document, error.parse.errorString())
            .arg(error.parse.offset);
    case K::NotObject:
        return QStringLiteral("%1 is not a %2: the text is not a JSON object").arg(path, document);
    case K::MissingKey:
        return QStringLiteral("%1: the key \"%2\" is missing").arg(path, error.key);
    case K::UnknownKey:
        return QStringLiteral("%1: \"%2\" is no key of a %3 (misspelt?)").arg(path, error.key, document);
    case K::RepeatedKey:
        return QStringLiteral("%1: the key \"%2\" is given twice").arg(path, error.key);
    case K::BadValue:
        // One arg call fills all four places at once, so a "%1" inside the found value is printed
        // as it stands and not taken for a place to fill.
        return QStringLiteral("%1: \"%2\" must be %3, not %4")
            .arg(path, error.key, AllowedText(error.allowed), error.found);
    case K::RepeatedValue:
        return QStringLiteral("%1: \"%2\" is %3, as \"%4\" is already; each must be different")
            .arg(path, error.key, error.found, error.earlierKey);
    }
    return path;
}

QString FileFailureText(const QString& action, const platform::TFileFailure& failure)
{
    return QStringLiteral("%1 %2: %3").arg(action, failure.path, EnglishReason(failure));
}

}  // namespace cli
