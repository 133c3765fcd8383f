# What the product settings of the renamed build (tests/ui/CMakeLists.txt)
# change in the program's resources: the progress text, as wide as the bar
# below it, and the version information. The manifest stays.
s/^  LTEXT "Updating Quorvane\.\.\.", -1, 11, 10, 66, 8,/  LTEXT "Updating Brindle Notes...", -1, 11, 10, 165, 8,/
s/^      VALUE "CompanyName", "Quorvane"$/      VALUE "CompanyName", "Brindle Notes"/
s/^      VALUE "FileDescription", "Quorvane update helper"$/      VALUE "FileDescription", "Brindle Notes update helper"/
s/^      VALUE "ProductName", "Quorvane"$/      VALUE "ProductName", "Brindle Notes"/
