// The host program: hands the process to the application library's entry sequence.
#include "main.h"

int main(int argc, char** argv) {
    return tekoAppMain(argc, argv);
}
