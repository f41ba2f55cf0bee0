/*
 * Hands the arguments to SorvikMain::main, which ends the process itself.
 */
#include "SorvikApp/App/SorvikMain.hpp"

int main(int argc, char** argv) { return SorvikMain::main(argc, argv); }
