#pragma once

// The field model: definitions, their collection, the property provider, the extended field
// classes, the field calculators, the validation rules and the tree controller.
#include "fields/JDB2Calculators.h"
#include "fields/JDB2Collection.h"
#include "fields/JDB2Defs.h"
#include "fields/JDB2FieldProps.h"
#include "fields/JDB2Fields.h"
#include "fields/JDB2Rules.h"
#include "fields/JDB2Tree.h"
