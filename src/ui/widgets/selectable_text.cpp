#include "ui/widgets/selectable_text.h"
