#include "ui/state/settings_body_view.h"
