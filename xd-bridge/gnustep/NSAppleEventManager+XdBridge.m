#import "NSAppleEventManager+XdBridge.h"

@implementation XdEventHandlerRegistration

@synthesize eventClass = _eventClass;
@synthesize eventID = _eventID;
@synthesize handler = _handler;
@synthesize selector = _selector;

- (instancetype)initWithEventClass:(AEEventClass)eventClass
                           eventID:(AEEventID)eventID
                           handler:(id)handler
                          selector:(SEL)selector {
    if ((self = [super init])) {
        _eventClass = eventClass;
        _eventID = eventID;
        _handler = handler;
        _selector = selector;
    }
    return self;
}

@end

// A category cannot add instance variables, and there is only ever the one
// shared manager, so its table lives here.
static NSMutableArray *registrations;

@implementation NSAppleEventManager (XdBridge)

+ (NSAppleEventManager *)sharedAppleEventManager {
    static NSAppleEventManager *shared;
    if (shared == nil) {
        shared = [[NSAppleEventManager alloc] init];
        registrations = [[NSMutableArray alloc] init];
    }
    return shared;
}

static NSUInteger indexOfRegistration(AEEventClass eventClass, AEEventID eventID) {
    NSUInteger count = [registrations count];
    for (NSUInteger i = 0; i < count; i++) {
        XdEventHandlerRegistration *r = [registrations objectAtIndex:i];
        if (r.eventClass == eventClass && r.eventID == eventID)
            return i;
    }
    return NSNotFound;
}

- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID {
    XdEventHandlerRegistration *r =
        [[XdEventHandlerRegistration alloc] initWithEventClass:eventClass
                                                       eventID:eventID
                                                       handler:handler
                                                      selector:handleEventSelector];
    NSUInteger i = indexOfRegistration(eventClass, eventID);
    if (i == NSNotFound)
        [registrations addObject:r];
    else
        [registrations replaceObjectAtIndex:i withObject:r];
    [r release];
}

- (void)removeEventHandlerForEventClass:(AEEventClass)eventClass
                             andEventID:(AEEventID)eventID {
    NSUInteger i = indexOfRegistration(eventClass, eventID);
    if (i != NSNotFound)
        [registrations removeObjectAtIndex:i];
}

- (NSArray *)eventHandlerRegistrations {
    return [NSArray arrayWithArray:registrations];
}

- (BOOL)dispatchEventClass:(AEEventClass)eventClass eventID:(AEEventID)eventID {
    NSUInteger i = indexOfRegistration(eventClass, eventID);
    if (i == NSNotFound)
        return NO;
    XdEventHandlerRegistration *r = [registrations objectAtIndex:i];
    NSAppleEventDescriptor *event = [[[NSAppleEventDescriptor alloc] init] autorelease];
    NSAppleEventDescriptor *reply = [[[NSAppleEventDescriptor alloc] init] autorelease];
    [r.handler performSelector:r.selector withObject:event withObject:reply];
    return YES;
}

@end
