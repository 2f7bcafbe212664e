/*
 * Hands control to app_main without passing on the command line.
 */
#include "shell/startup.h"

int main() { vexmar::shell::app_main(); }
