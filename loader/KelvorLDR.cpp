#include "job/KelvorLDR.h"
