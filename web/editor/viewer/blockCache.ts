// Typeset formulas and highlighted code blocks of the last rendering, by their exact input, so
// that a re-render after a small edit redoes only the blocks that changed. Entries not used by
// a rendering are dropped after it.
export class BlockCache<T> {
  private previous = new Map<string, T>();
  private current = new Map<string, T>();

  /** Starts a rendering: what it does not ask for is forgotten when it ends. */
  begin(): void {
    this.current = new Map();
  }

  end(): void {
    this.previous = this.current;
  }

  /** What a rendering stored or reused under the key, without marking it used. */
  peek(key: string): T | undefined {
    return this.current.get(key) ?? this.previous.get(key);
  }

  get(key: string, make: () => T): T {
    let value = this.current.get(key) ?? this.previous.get(key);
    if (value === undefined) value = make();
    this.current.set(key, value);
    return value;
  }
}
