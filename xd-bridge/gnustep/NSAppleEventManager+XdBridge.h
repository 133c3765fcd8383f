// GNUstep declares NSAppleEventManager but gives it no methods. This category
// supplies the part of the macOS interface the bridge uses, so that its
// sources build and run unchanged on Linux. No Apple event ever arrives on
// Linux: events reach their handlers only through -dispatchEventClass:eventID:.

#import <Foundation/Foundation.h>

// As in macOS's CoreServices: four-character codes held in 32 bits.
typedef uint32_t AEEventClass;
typedef uint32_t AEEventID;

// One handler as registered with -setEventHandler:andSelector:forEventClass:andEventID:.
@interface XdEventHandlerRegistration : NSObject {
    AEEventClass _eventClass;
    AEEventID _eventID;
    id _handler;
    SEL _selector;
}
@property (nonatomic, readonly) AEEventClass eventClass;
@property (nonatomic, readonly) AEEventID eventID;
@property (nonatomic, readonly, assign) id handler;
@property (nonatomic, readonly) SEL selector;
@end

@interface NSAppleEventManager (XdBridge)

+ (NSAppleEventManager *)sharedAppleEventManager;

// As on macOS: the handler is not retained, and a later registration for
// the same class and ID replaces the earlier one.
- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID;

// As on macOS: nothing happens when no handler is registered for them.
- (void)removeEventHandlerForEventClass:(AEEventClass)eventClass
                             andEventID:(AEEventID)eventID;

// The registrations in the order they were first made.
- (NSArray *)eventHandlerRegistrations;

// Calls the handler registered for the event with two empty descriptors (the
// event and its reply). Returns NO, calling nothing, when none is registered.
- (BOOL)dispatchEventClass:(AEEventClass)eventClass eventID:(AEEventID)eventID;

@end
