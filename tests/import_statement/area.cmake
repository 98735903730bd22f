set(AREA_LAYER import)
