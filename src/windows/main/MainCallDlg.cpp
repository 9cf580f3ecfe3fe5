#include "main/MainCallDlg.h"
