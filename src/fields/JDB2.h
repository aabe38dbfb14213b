#pragma once

// The field model: definitions, their collection, the property provider, the extended field
// classes and the field calculators.
#include "fields/JDB2Calculators.h"
#include "fields/JDB2Collection.h"
#include "fields/JDB2Defs.h"
#include "fields/JDB2FieldProps.h"
#include "fields/JDB2Fields.h"
