// The zelmapw program: hands its command line to the shared frame.
#include "frame.h"
#include "zelmapw.h"

int main(int argc, char* argv[]) { return run_tool(argc, argv, world_file_tool); }
