#pragma once
#include "operations/CircleB.h"
