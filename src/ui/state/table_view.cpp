#include "ui/state/table_view.h"
