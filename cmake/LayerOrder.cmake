# The layers from the bottom up. A folder may include only its own headers and those of the
# folders before it; cmake/CheckLayers.cmake enforces it and cmake/Layers.cmake builds each folder
# as one library in this order. The programs (main/ and the build-time tools/) stand on top.
set(GW_LAYER_ORDER base zip engine platform proto app settings delivery content ui scenes main tools)
