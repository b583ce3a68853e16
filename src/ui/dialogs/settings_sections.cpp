#include "ui/dialogs/settings_sections.h"
