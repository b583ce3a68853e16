#include "ui/state/settings_view.h"
