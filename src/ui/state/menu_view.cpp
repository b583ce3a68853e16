#include "ui/state/menu_view.h"
