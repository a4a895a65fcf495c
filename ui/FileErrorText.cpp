/*
 * Turns error values about files into messages for the user, translated in the context
 * "ui::FileText". FileErrorText covers parameter files and bus plans, RecordingErrorText stream
 * recordings; each picks a sentence by the kind of error and fills in the path, the key or line,
 * and what was found. Where the system refused the file, both end the sentence with ReasonText, so
 * the same reason reads alike for reading and writing. The switches have no default branch, and
 * the return after each is the fallback for a value outside its cases.
 */
#include "ui/FileErrorText.h"

#include "platform/NumberText.h"

#include <QCoreApplication>
#include <QDir>

namespace ui {

namespace json = operations::json;

using platform::TFileFailure;
using platform::TFileReason;

namespace {

// Qt keeps paths with forward slashes; the user sees them as the platform writes them, with
// backslashes on Windows.
QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// Uses the platform's decimal separator, so the same limit may show as 0,5 or 0.5.
QString Number(double value, int decimals)
{
    return platform::FloatToStrFixed(value, 10, decimals, platform::DecimalSeparator());
}

// Gives the part of the BadValue message that follows "допустимо", so each text has to read on
// from there and carries no full stop.
QString AllowedText(const json::TAllowed& allowed)
{
    using K = json::TAllowed::TKind;
    switch (allowed.kind) {
    case K::Object:
        return QCoreApplication::translate("ui::FileText", "объект");
    case K::Text:
        return QCoreApplication::translate("ui::FileText", "текст");
    case K::Time:
        return QCoreApplication::translate("ui::FileText", "время ISO 8601, например \"2024-05-01T10:20:30Z\"");
    case K::Number:
        return QCoreApplication::translate("ui::FileText", "число");
    case K::Positive:
        return QCoreApplication::translate("ui::FileText", "число больше 0");
    case K::Hex:
        return QCoreApplication::translate("ui::FileText", "две шестнадцатеричные цифры, от \"00\" до \"FF\"");
    // The unit and the ending depend on the flags. With 10 to 500, no decimals and milliseconds
    // set, this gives "от 10 до 500 мс, целое число"; with 0.5 to 99.5 and one decimal, and a
    // comma as separator, "от 0,5 до 99,5 с шагом 0,1".
    case K::Range:
        return QCoreApplication::translate("ui::FileText", "от %1 до %2%3%4")
            .arg(Number(allowed.minimum, allowed.decimals), Number(allowed.maximum, allowed.decimals),
                 allowed.milliseconds ? QCoreApplication::translate("ui::FileText", " мс") : QString(),
                 allowed.decimals ? QCoreApplication::translate("ui::FileText", " с шагом ") + Number(0.1, 1)
                                  : QCoreApplication::translate("ui::FileText", ", целое число"));
    // A single permitted value stands alone; two, say a and b, become "одно из значений: a, b".
    case K::Choice:
        return allowed.choices.size() == 1
                   ? allowed.choices[0]
                   : QCoreApplication::translate("ui::FileText", "одно из значений: ") + allowed.choices.join(", ");
    }
    return {};
}

}  // namespace

// A recognised reason gets the window's own words, and the system's text is then ignored. Only
// Other falls through to that text, with a fixed phrase when it is empty, so the sentence built
// around it never ends in nothing.
QString ReasonText(const TFileFailure& failure)
{
    switch (failure.reason) {
    case TFileReason::NoSpace:
        return QCoreApplication::translate("ui::FileText", "Нет места на устройстве");
    case TFileReason::Quota:
        return QCoreApplication::translate("ui::FileText", "Превышена дисковая квота");
    case TFileReason::TooLarge:
        return QCoreApplication::translate("ui::FileText", "Файл слишком велик");
    case TFileReason::Denied:
        return QCoreApplication::translate("ui::FileText", "Нет доступа");
    case TFileReason::ReadOnly:
        return QCoreApplication::translate("ui::FileText", "Файловая система доступна только для чтения");
    case TFileReason::NotFound:
        return QCoreApplication::translate("ui::FileText", "Нет такого файла или папки");
    case TFileReason::IsFolder:
        return QCoreApplication::translate("ui::FileText", "Это папка");
    case TFileReason::InputOutput:
        return QCoreApplication::translate("ui::FileText", "Ошибка ввода-вывода");
    case TFileReason::Other:
        break;
    }
    return failure.systemText.isEmpty() ? QStringLiteral("unknown error") : failure.systemText;
}

QString WriteFailureText(const TFileFailure& failure)
{
    // Both values go into one arg call, which replaces in a single pass: a "%2" that happens to be
    // in a file name stays as it is.
    return QCoreApplication::translate("ui::FileText", "Не удалось записать файл «%1»: %2")
        .arg(Shown(failure.path), ReasonText(failure));
}

// The fields that matter depend on the kind. error.system is dereferenced without a check for
// Unreadable and Unwritable, so whoever makes such an error has to set it.
QString FileErrorText(const json::TFileError& error)
{
    using K = json::TFileErrorKind;
    const QString path = Shown(error.path);
    // "Файл … не является %1".
    const QString document = error.document == json::TDocument::BusPlan
                                 ? QCoreApplication::translate("ui::FileText", "планом шины")
                                 : QCoreApplication::translate("ui::FileText", "файлом параметров");
    switch (error.kind) {
    case K::Unreadable:
        return QCoreApplication::translate("ui::FileText", "Не удалось прочитать файл «%1»: %2")
            .arg(path, ReasonText(*error.system));
    // The path in this message comes from the system failure and not from error.path.
    case K::Unwritable:
        return WriteFailureText(*error.system);
    case K::TooLarge:
        return QCoreApplication::translate("ui::FileText", "Файл «%1» не является %2: он больше %3 байт")
            .arg(path, document)
            .arg(json::kLargestFile);
    case K::NotJson:
        // Qt's own words for the parser's finding, in the window's language.
        return QCoreApplication::translate("ui::FileText", "Файл «%1» не является %2: %3 (позиция %4)")
            .arg(path, document, error.parse.errorString())
            .arg(error.parse.offset);
    case K::NotObject:
        return QCoreApplication::translate("ui::FileText", "Файл «%1» не является %2: в нём нет объекта JSON")
            .arg(path, document);
    case K::MissingKey:
        return QCoreApplication::translate("ui::FileText", "В файле «%1» нет ключа «%2»").arg(path, error.key);
    case K::UnknownKey:
        return QCoreApplication::translate("ui::FileText", "В файле «%1» неизвестный ключ «%2»").arg(path, error.key);
    case K::RepeatedKey:
        return QCoreApplication::translate("ui::FileText", "В файле «%1» ключ «%2» указан дважды").arg(path, error.key);
    // For a key "x" permitted from 1 to 9 without decimals and a found value of 12, the message
    // reads "«x» — допустимо от 1 до 9, целое число; в файле 12".
    case K::BadValue:
        return QCoreApplication::translate("ui::FileText", "Файл «%1»: «%2» — допустимо %3; в файле %4")
            .arg(path, error.key, AllowedText(error.allowed), error.found);
    // Names both keys, the one refused and the earlier one with the same value, so the user can
    // decide which to change.
    case K::RepeatedValue:
        return QCoreApplication::translate("ui::FileText",
                                           "Файл «%1»: «%2» равно %3, как и «%4»; значения должны различаться")
            .arg(path, error.key, error.found, error.earlierKey);
    }
    return path;
}

// Works in two layers: notOurs puts the path and the common opening before a reason, and row
// builds such a reason from a line number, a rule and the text found. As in FileErrorText,
// error.system has to be set for Unreadable.
QString RecordingErrorText(const operations::TRecordingError& error)
{
    using F = operations::TRecordingFault;
    const QString path = Shown(error.path);
    const auto notOurs = [&](const QString& why) {
        return QCoreApplication::translate("ui::FileText", "Файл «%1» не является записью потока: %2").arg(path, why);
    };
    const auto row = [&](const char* what) {
        return notOurs(QCoreApplication::translate("ui::FileText", "строка %1 — %2; в файле «%3»")
                           .arg(error.line)
                           .arg(QCoreApplication::translate("ui::FileText", what), error.found));
    };
    switch (error.fault) {
    case F::Unreadable:
        return QCoreApplication::translate("ui::FileText", "Не удалось прочитать файл «%1»: %2")
            .arg(path, ReasonText(*error.system));
    // The shift turns bytes into whole mebibytes, dropping any remainder: 67108864 >> 20 is 64.
    case F::TooLarge:
        return notOurs(
            QCoreApplication::translate("ui::FileText", "он больше %1 МБ").arg(operations::kLargestRecording >> 20));
    case F::Empty:
        return notOurs(QCoreApplication::translate("ui::FileText", "файл пуст"));
    // The header is trimmed so that white space at its ends, such as a line break, does not end up
    // inside the quotation marks.
    case F::NotCsv:
        return notOurs(QCoreApplication::translate("ui::FileText", "первая строка должна быть «%1»; в файле «%2»")
                           .arg(QString::fromLatin1(operations::TSampleCsv::kHeader).trimmed(), error.found));
    case F::Columns:
        return row(QT_TRANSLATE_NOOP("ui::FileText", "нужно четыре значения через запятую"));
    case F::Time:
        return row(QT_TRANSLATE_NOOP("ui::FileText", "время должно быть как 2025-05-01T10:20:30.123+03:00"));
    case F::Seconds:
        return row(QT_TRANSLATE_NOOP("ui::FileText", "секунды должны быть числом с тремя знаками после точки"));
    case F::SecondsBack:
        return row(QT_TRANSLATE_NOOP("ui::FileText", "секунд меньше, чем в строке перед ней"));
    case F::Raw:
        return row(QT_TRANSLATE_NOOP("ui::FileText", "отсчёт должен быть целым числом от 0 до 65535"));
    // Goes with the rule for raw values: 65535 is accepted there but means out of range, and such
    // a row must have no millimetres.
    case F::Millimetres:
        return row(QT_TRANSLATE_NOOP("ui::FileText",
                                     "миллиметры должны быть числом, а при отсчёте 65535 (вне диапазона) — пусты"));
    // Differs from Empty, which is for a file with nothing in it at all.
    case F::NoRows:
        return notOurs(QCoreApplication::translate("ui::FileText", "в нём нет ни одного отсчёта"));
    }
    return path;
}

}  // namespace ui
