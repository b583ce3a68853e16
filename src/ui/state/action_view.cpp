#include "ui/state/action_view.h"
