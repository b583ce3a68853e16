#include "ui/state/card_view.h"
