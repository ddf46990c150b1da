// Placeholder until the flythrough lands: hands the time on as t + 1000.
#include "render/mesh.h"
#include "render/render.h"

int32_t meshDisplayList = -1;

uint32_t buildMeshDisplayList() { return 0; }
int32_t drawMeshScene(int32_t t) { return t + 1000; }
