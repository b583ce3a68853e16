#include "ui/state/about_view.h"
