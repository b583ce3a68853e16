#include "ui/widgets/number_field.h"
