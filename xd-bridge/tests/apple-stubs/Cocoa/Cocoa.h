// Stand-in for the macOS SDK's Cocoa umbrella; see Foundation/Foundation.h.
#pragma once

#import <Foundation/Foundation.h>
#import <AppKit/AppKit.h>
