#pragma once
// A protocol header that reaches up into the operations.
#include "operations/Views.h"
