/*
 * Hands control to norla::run, which never returns, so main returns no value.
 */
#include "main/run.h"

int main() { norla::run(); }
