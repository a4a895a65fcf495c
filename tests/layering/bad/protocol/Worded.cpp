// A decoder that words what it found.
const char* kOutOfRange = "Вне диапазона";
