#pragma once
// What went wrong with a file, in the window's words: the system's reason, a file that
// could not be written, and a parameter file or a bus plan refused.

#include "operations/JsonFile.h"
#include "platform/Files.h"

#include <QString>

namespace ui {

// "Нет места на устройстве".
QString ReasonText(const platform::TFileFailure& failure);
// "Не удалось записать файл «…»: Нет места на устройстве".
QString WriteFailureText(const platform::TFileFailure& failure);
// What is wrong with the file the error names.
QString FileErrorText(const operations::json::TFileError& error);

}  // namespace ui
