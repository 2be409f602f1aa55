// The Puppet character's idling, started by a direction: renderer int parameter 0 sways and blinks on
// channel 0 for as long as it shows. Her talking is "AS\PuppetTalk.as".
void Update()
{
    uint id = GetIntParam(0);
    BeginMotionPuppet(id, 0);
    PushLoopMotionPuppet(id, 0);
}
