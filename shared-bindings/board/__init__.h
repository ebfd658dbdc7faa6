// The board module's default buses: functions of no arguments, each returning its one static
// bus object, built from the RTOS device on the first call.
#pragma once

#include "py/objfun.h"

KS_DECLARE_CONST_FUN_OBJ_FIXED(board_spi_obj);
KS_DECLARE_CONST_FUN_OBJ_FIXED(board_pio_spi_obj);
KS_DECLARE_CONST_FUN_OBJ_FIXED(board_uart_obj);
KS_DECLARE_CONST_FUN_OBJ_FIXED(board_i2c_obj);
