#include "ui_mainwindow.h"
