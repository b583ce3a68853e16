#include "ui/state/this_computer_view.h"
