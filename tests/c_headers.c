/* Includes the public C headers in a C99 translation unit: they must compile warning-free. */
#include "velmo/host.h"
#include "velmo/plugin.h"

int main(void) {
  VelmoCanvas canvas = {0};
  VelmoPoint point = {1, 2};
  VelmoHostTarget target = {0};
  VelmoDisplayAFrame display = DisplayAFrame;
  (void)canvas;
  (void)target;
  (void)display;
  return point.x - 1;
}
