#pragma once
// What the libraries loaded at run time (cli/MosquittoLibrary.h, cli/ModbusLibrary.h,
// cli/SqliteLibrary.h) share: a function of the library by its name.

#include <QLibrary>

namespace cli {

// False when the library has no such function.
template <typename TFunction>
bool Resolve(QLibrary& library, const char* name, TFunction& function)
{
    function = reinterpret_cast<TFunction>(library.resolve(name));
    return function != nullptr;
}

}  // namespace cli
