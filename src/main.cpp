/*
 * Turns the arguments into words; the app's result becomes the exit status.
 */
#include "app/app.h"
#include "platform/args.h"

int main(int argc, char** argv) { return zv::app::run(zv::platform::commandLineArgs(argc, argv)); }
