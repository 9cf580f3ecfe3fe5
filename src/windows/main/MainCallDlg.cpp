#include "MainCallDlg.h"
