#pragma once
// What went wrong with a file, in the window's words: the system's reason, a file that
// could not be written, a parameter file or a bus plan refused, and a file that is no
// stream recording.

#include "operations/JsonFile.h"
#include "operations/SampleCsv.h"
#include "platform/Files.h"

#include <QString>

namespace ui {

// "Нет места на устройстве".
QString ReasonText(const platform::TFileFailure& failure);
// "Не удалось записать файл «…»: Нет места на устройстве".
QString WriteFailureText(const platform::TFileFailure& failure);
// What is wrong with the file the error names.
QString FileErrorText(const operations::json::TFileError& error);
// What is wrong with the file taken for a stream recording.
QString RecordingErrorText(const operations::TRecordingError& error);

}  // namespace ui
