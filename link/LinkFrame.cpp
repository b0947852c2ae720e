#include "link/LinkFrame.h"
