#pragma once
#include "operations/CircleA.h"
