#include "ui/dialogs/about_band.h"
