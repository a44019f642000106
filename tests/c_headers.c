/* Includes the public C headers in a C99 translation unit: they must compile warning-free. */
#include "velmo/plugin.h"

int main(void) {
  VelmoCanvas canvas = {0};
  VelmoPoint point = {1, 2};
  (void)canvas;
  return point.x - 1;
}
