#pragma once
// The window's controls by their object names, as a test that drives the window the way a
// technician does finds them.

#include <QByteArray>
#include <QWidget>

#include <stdexcept>
#include <string>

// The control named `name` among the children of `window`, as a `T`; throws when there is
// no such control of that kind (the test then fails, naming it).
template <typename T = QWidget>
T* FindControl(const QWidget& window, const char* name)
{
    T* control = window.findChild<T*>(QString::fromLatin1(name));
    if (!control)
        throw std::logic_error(std::string("no control ") + name + " of class " + T::staticMetaObject.className());
    return control;
}
