// The program block.

#include "shell/Program.h"

int main(int argc, char** argv)
{
    return snap::RunProgram(argc, argv);
}
